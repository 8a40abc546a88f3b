// SPDX-License-Identifier: MIT
// Writes down every caption every top-level window of an X display takes, from the window's
// creation on, for end-to-end tests: reading the caption now and then misses one that lasts a
// moment on a busy machine, while the server reports each change as an event.
// Usage: caption_log READY_FILE (written once it listens); ends on SIGTERM. Standard output:
//   window ID          a top-level window was created (an ID may be given again once its
//                      first owner has gone)
//   caption ID TEXT    the window's caption (UTF-8) changed to TEXT
//   gone ID            the window was destroyed
// IDs are decimal, as xdotool prints them.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A window may be gone before its events are read; what it can no longer tell is skipped.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window's caption: _NET_WM_NAME (UTF-8), or WM_NAME when the window sets no other.
std::string captionOf(Display* d, Window w, Atom netName, Atom utf8) {
    for (Atom property : {netName, static_cast<Atom>(XA_WM_NAME)}) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, LONG_MAX / 4, False,
                               property == netName ? utf8 : AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            data && type != None) {
            std::string text(reinterpret_cast<const char*>(data), items);
            XFree(data);
            return text;
        }
        if (data) XFree(data);
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: caption_log READY_FILE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "caption_log: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    if (std::FILE* ready = std::fopen(argv[1], "w")) {
        std::fputs("ready\n", ready);
        std::fclose(ready);
    }

    std::map<Window, std::string> last;
    auto note = [&](Window w) {
        const std::string now = captionOf(d, w, netName, utf8);
        auto it = last.find(w);
        if (it == last.end() || it->second == now) return;
        it->second = now;
        std::printf("caption %lu %s\n", w, now.c_str());
        std::fflush(stdout);
    };
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == CreateNotify) {
            const Window w = event.xcreatewindow.window;
            // Changes from here on are reported; the caption it took before is read now.
            XSelectInput(d, w, PropertyChangeMask);
            last[w] = std::string();
            std::printf("window %lu\n", w);
            std::fflush(stdout);
            note(w);
        } else if (event.type == DestroyNotify) {
            last.erase(event.xdestroywindow.window);
            std::printf("gone %lu\n", event.xdestroywindow.window);
            std::fflush(stdout);
        } else if (event.type == PropertyNotify &&
                   (event.xproperty.atom == netName || event.xproperty.atom == XA_WM_NAME)) {
            note(event.xproperty.window);
        }
    }
}
