#pragma once
#include "support/ScriptedDialogs.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

// While alive, the program's message boxes are the real QMessageBox of the program's own
// dialogs, not the scripted ones; the scripted dialogs come back at the end.
class RealMessageBoxes
{
public:
    RealMessageBoxes() { setDialogs(nullptr); }
    ~RealMessageBoxes() { setDialogs(&scriptedDialogs()); }
    RealMessageBoxes(const RealMessageBoxes &) = delete;
    RealMessageBoxes &operator=(const RealMessageBoxes &) = delete;
};

// What the answered box showed.
struct AnsweredBox
{
    bool seen = false;
    QString text;
    QString title;
};

// Answers the next message box once it is up: `answer` gets the modal QMessageBox and clicks
// or presses a key on it. Gives up after a few seconds when no box comes.
inline std::shared_ptr<AnsweredBox> answerNextMessageBox(std::function<void(QMessageBox *)> answer)
{
    auto seen = std::make_shared<AnsweredBox>();
    auto *timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, ticks, answer = std::move(answer)] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (++*ticks > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen->seen = true;
        seen->text = box->text();
        seen->title = box->windowTitle();
        answer(box);
    });
    timer->start();
    return seen;
}
