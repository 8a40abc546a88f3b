// SPDX-License-Identifier: MIT
#pragma once
// How work done on one thread hands its results to another: a QObject living on the receiving
// thread (the window's) that runs posted functions there, in the order they were posted. Every
// background job of the program derives from it and emits its signals from inside such a
// function, so every signal reaches its receivers on the receiving thread through a direct
// connection, and the thread sanitizer sees each hand-off (core/handoff_annotations.h): the post
// is marked where it is made and where it is taken.

#include <QObject>

#include <functional>

namespace qs {

class HandOff : public QObject {
    Q_OBJECT
public:
    explicit HandOff(QObject* parent = nullptr);
    ~HandOff() override;

    // Any thread. Runs `f` on the thread this object lives on, after the functions posted before
    // it. A function still queued when the object goes is dropped, never run; so a job must stop
    // posting (join its threads) before its HandOff part is destroyed.
    void post(std::function<void()> f);

protected:
    bool event(QEvent* e) override;
};

} // namespace qs
