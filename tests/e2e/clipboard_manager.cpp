// SPDX-License-Identifier: MIT
// The smallest clipboard manager of the freedesktop protocol, for end-to-end tests on a virtual
// display: it owns CLIPBOARD_MANAGER, and when a program that owns the clipboard asks it to
// SAVE_TARGETS on its way out, it takes the clipboard's text, owns the clipboard itself and
// answers; from then on it serves that text to whoever pastes. Text only (UTF8_STRING, STRING,
// TEXT), which is all a copied magnet link needs.
// Usage: clipboard_manager READY_FILE (written once CLIPBOARD_MANAGER is ours); ends on SIGTERM.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct Atoms {
    Atom manager, clipboard, saveTargets, targets, utf8, text, null, saved;
    explicit Atoms(Display* d)
        : manager(XInternAtom(d, "CLIPBOARD_MANAGER", False)), clipboard(XInternAtom(d, "CLIPBOARD", False)),
          saveTargets(XInternAtom(d, "SAVE_TARGETS", False)), targets(XInternAtom(d, "TARGETS", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)), text(XInternAtom(d, "TEXT", False)),
          null(XInternAtom(d, "NULL", False)), saved(XInternAtom(d, "QINGSUO_TEST_SAVED", False)) {}
};

// Asks the clipboard's owner for its text and waits for the answer (half a minute at most, a
// safety net for an owner that never answers; a busy machine may take a while).
bool fetchClipboard(Display* d, Window self, const Atoms& a, std::string* text) {
    XConvertSelection(d, a.clipboard, a.utf8, a.saved, self, CurrentTime);
    XFlush(d);
    XEvent event;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!XCheckTypedWindowEvent(d, self, SelectionNotify, &event)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (event.xselection.property == None) return false;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, self, a.saved, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success)
        return false;
    text->assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return true;
}

void answer(Display* d, const XSelectionRequestEvent& request, Atom property) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipboard_manager READY_FILE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "clipboard_manager: cannot open the display\n");
        return 1;
    }
    const Atoms a(d);
    Window self = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, a.manager, self, CurrentTime);
    if (XGetSelectionOwner(d, a.manager) != self) {
        std::fprintf(stderr, "clipboard_manager: another manager owns CLIPBOARD_MANAGER\n");
        return 1;
    }
    if (std::FILE* ready = std::fopen(argv[1], "w")) {
        std::fputs("ready\n", ready);
        std::fclose(ready);
    }

    std::string saved;
    bool owning = false;
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == a.clipboard) {
            owning = false;
            continue;
        }
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // Old clients name no property; the target stands in for it then.
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == a.manager && request.target == a.saveTargets) {
            if (fetchClipboard(d, self, a, &saved)) {
                XSetSelectionOwner(d, a.clipboard, self, CurrentTime);
                owning = XGetSelectionOwner(d, a.clipboard) == self;
                std::printf("saved %zu bytes\n", saved.size());
                std::fflush(stdout);
            }
            XChangeProperty(d, request.requestor, property, a.null, 32, PropModeReplace, nullptr, 0);
            answer(d, request, property);
        } else if (request.selection == a.clipboard && owning && request.target == a.targets) {
            const Atom offered[] = {a.targets, a.utf8, XA_STRING, a.text};
            XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 4);
            answer(d, request, property);
        } else if (request.selection == a.clipboard && owning &&
                   (request.target == a.utf8 || request.target == XA_STRING || request.target == a.text)) {
            XChangeProperty(d, request.requestor, property,
                            request.target == a.text ? a.utf8 : request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved.data()),
                            static_cast<int>(saved.size()));
            answer(d, request, property);
        } else {
            answer(d, request, None);
        }
    }
}
