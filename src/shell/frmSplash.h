#pragma once
#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <functional>

class QLabel;

// The greeting shown at start until the user presses a mouse button on it.
class frmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    // The splash picture files in the order they are tried; each one that loads replaces
    // the one before, so the last loadable file wins.
    static QStringList pictureFiles();
    // The picture from the folder (empty when none loads); *chosen names the file used.
    static QPixmap loadPicture(const QString &folder, QString *chosen = nullptr);
    QString pictureFile() const { return m_pictureFile; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_image = nullptr;
    QString m_pictureFile;
};

// Shows the splash modally; tests replace the way it is shown. nullptr restores the real one.
using SplashRunner = std::function<void(QWidget *parent)>;
void setSplashRunner(SplashRunner runner);
void runSplash(QWidget *parent);
