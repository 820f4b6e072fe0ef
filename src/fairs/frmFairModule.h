#pragma once
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

// Copies the resources of chosen activity types from one fair to another: a window of its own
// beside the main window, one instance, with the types to copy moved between two lists by the
// arrow buttons, a double-click or a drag.
class frmFairModule : public QWidget
{
    Q_OBJECT
public:
    explicit frmFairModule(QWidget *parent = nullptr);

    // Shows the one instance (made when there is none), as it was left.
    static frmFairModule *showInstance(QWidget *parent = nullptr);
    static frmFairModule *instance();

    QListWidget *leftList() const { return m_left; }
    QListWidget *rightList() const { return m_right; }

    // The drag pictures: a hand carrying a sheet, and an open hand letting it drop.
    static QPixmap carryPicture();
    static QPixmap dropPicture();
    // The mime type of a drag between the lists; its data is the source list's name.
    static QString dragMimeType();

    void moveSelected(QListWidget *from, QListWidget *to);
    void moveAll(QListWidget *from, QListWidget *to);
    void copyResources();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QListWidget *listOfViewport(QObject *o) const;
    void startDrag(QListWidget *list);
    void readTypes();

    QComboBox *m_source = nullptr;
    QComboBox *m_target = nullptr;
    QListWidget *m_left = nullptr;
    QListWidget *m_right = nullptr;
    QRadioButton *m_auto = nullptr;
    QRadioButton *m_undo = nullptr;
    QPoint m_pressAt;
    QListWidget *m_pressedList = nullptr;
};
