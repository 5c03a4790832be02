#pragma once
// The About box (dialog 100): the program's version line, its copyright line
// and the libraries it uses.
#include <QDialog>

class QLabel;
class QListWidget;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Chartwise Version: a.b.c.d\n" of this build.
    static QString VersionLine();

    QLabel* VersionText() const { return m_version; }     // static 1226
    QLabel* CopyrightText() const { return m_copyright; } // static 1236
    QListWidget* LibraryList() const { return m_libraries; } // list box 1068

private:
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QListWidget* m_libraries = nullptr;
};
