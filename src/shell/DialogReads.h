#pragma once
class QWidget;

// For a dialog's 确定 (or a button that takes from its lists): whether every list and box the
// dialog filled was read. When one was not, the action is refused and what it refuses on is read
// again at once, so that the user sees what is stored before the next try: the user is told the
// refusal (notAllReadText()), or, when the read fails again, that failure, once. False then.
bool shownReadOrReadAgain(QWidget *dialog);
