#pragma once
// The print preview of the map and of the attribute table: a window of its
// own that takes the main window's place and rectangle while it is open.
// A CPreviewSource forwards the preview's page requests to the printing
// steps of the window that opened it (the map view's, the table's); the frame
// carries the tool bar (print, next, previous, zoom in and out, one or two
// pages, close) with the dictionary's "Preview" captions. The close box
// does nothing: the tool bar's close (or print) button ends the preview,
// which brings the main window back. User-interface thread only.

#include <QWidget>

#include <memory>

class QAction;
class QPrintPreviewWidget;
class QPrinter;

// What a preview shows and prints: the printing steps of the window that
// opened it, and the main window it stands in for.
class CPreviewSource : public QObject {
public:
    explicit CPreviewSource(QWidget* mainWindow, QObject* parent = nullptr);
    QWidget* MainWindow() const { return m_mainWindow; }
    // Sets the preview's job up as the window's print command would.
    virtual void OnPreparePrinting(QPrinter* printer) = 0;
    // The pages through the window's printing steps.
    virtual void OnPrint(QPrinter* printer) = 0;
    // The window's own print command (57607).
    virtual void PrintNow() = 0;
    // The preview has ended; the window may open the next one.
    virtual void OnEndPrintPreview() = 0;

private:
    QWidget* m_mainWindow;
};

class CPrintPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit CPrintPreviewFrame(std::unique_ptr<CPreviewSource> source);
    ~CPrintPreviewFrame() override;

    // Hides the main window and shows the preview over its rectangle.
    void StartPreview();
    // Prints once through the window's print command, then closes.
    void OnPreviewPrint();
    // Ends the preview: the main window shown again, the frame deleted.
    void EndPreview();
    QPrintPreviewWidget* Preview() const { return m_preview; }
    QAction* Button(int commandId) const;
    // The page button's caption for the pages now shown.
    void OnUpdateNumPage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CPreviewSource* m_source; // owned as a child
    QPrinter* m_printer;
    QPrintPreviewWidget* m_preview;
    bool m_twoPages = false;
    bool m_ending = false;
};
