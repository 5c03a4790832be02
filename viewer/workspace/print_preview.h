#pragma once
// The map's print preview: a window of its own that takes the main
// window's place and rectangle while it is open. CPrintPreview forwards the
// preview's page requests to the map view's printing steps; the frame
// carries the tool bar (print, next, previous, zoom in and out, one or two
// pages, close) with the dictionary's "Preview" captions. The close box
// does nothing: the tool bar's close (or print) button ends the preview,
// which brings the main window back. User-interface thread only.

#include <QWidget>

class CZqViewView;
class QAction;
class QPrintPreviewWidget;
class QPrinter;

class CPrintPreview : public QObject {
    Q_OBJECT
public:
    CPrintPreview(CZqViewView* view, QWidget* mainWindow, QObject* parent = nullptr);
    CZqViewView* MapView() const { return m_view; }
    QWidget* MainWindow() const { return m_mainWindow; }
    // One page through the map view's printing steps.
    void OnPrint(QPrinter* printer);

private:
    CZqViewView* m_view;
    QWidget* m_mainWindow;
};

class CPrintPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit CPrintPreviewFrame(CZqViewView* view, QWidget* mainWindow);
    ~CPrintPreviewFrame() override;

    // Hides the main window and shows the preview over its rectangle.
    void StartPreview();
    // Prints through the map view's print command, then closes.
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
    CPrintPreview m_forwarder;
    QPrinter* m_printer;
    QPrintPreviewWidget* m_preview;
    bool m_twoPages = false;
    bool m_ending = false;
};
