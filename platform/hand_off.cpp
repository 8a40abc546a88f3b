// SPDX-License-Identifier: MIT
#include "platform/hand_off.h"

#include "core/handoff_annotations.h"

#include <QCoreApplication>
#include <QEvent>

namespace qs {
namespace {

QEvent::Type postedFunctionType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// An event of our own rather than a queued call, so that both ends of the hand-off are ours to
// mark for the thread sanitizer.
class PostedFunction : public QEvent {
public:
    explicit PostedFunction(std::function<void()> f) : QEvent(postedFunctionType()), f_(std::move(f)) {}
    void run() { f_(); }

private:
    std::function<void()> f_;
};

} // namespace

HandOff::HandOff(QObject* parent) : QObject(parent) {}

HandOff::~HandOff() = default;

void HandOff::post(std::function<void()> f) {
    auto* event = new PostedFunction(std::move(f));
    QS_HANDOFF_SENT(event);
    QCoreApplication::postEvent(this, event);
}

bool HandOff::event(QEvent* e) {
    QS_HANDOFF_RECEIVED(e); // before the type is read: it may come from another thread
    if (e->type() != postedFunctionType()) return QObject::event(e);
    static_cast<PostedFunction*>(e)->run();
    return true;
}

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_hand_off.cpp"
