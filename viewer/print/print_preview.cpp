/*
 * Runs a print preview window around Qt's QPrintPreviewWidget. The constructor lets the source
 * prepare the printer, builds the tool bar and connects the buttons; StartPreview then swaps the
 * window in for the main window and has the pages drawn through the source's OnPrint. EndPreview
 * swaps the windows back, tells the source and queues the frame's deletion. Buttons are found by
 * their command number, which is kept as the action's object name.
 */
#include "viewer/print/print_preview.h"

#include "viewer/dialogs/dic.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

struct PreviewButton {
    int id;
    const char* key;
    const char* text;
};
constexpr PreviewButton kButtons[] = {
    {58116, "PRINT", "印刷(&P)"},    {58114, "NEXT", "次ﾍﾟｰｼﾞ(&N)"},  {58115, "PREV", "前ﾍﾟｰｼﾞ(&V)"},
    {58113, "TWOPAGE", "2ﾍﾟｰｼﾞ(&T)"}, {58117, "ZOOMIN", "拡大(&I)"},   {58118, "ZOOMOUT", "縮小(&O)"},
    {58112, "CLOSE", "閉じる(&C)"},
};

QString Caption(const char* key, const char* text)
{
    return QString::fromStdString(CDic::Lookup("Preview", key, text));
}

} // namespace

CPreviewSource::CPreviewSource(QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{
}

CPrintPreviewFrame::CPrintPreviewFrame(std::unique_ptr<CPreviewSource> source)
    : QWidget(nullptr, Qt::Window)
    , m_source(source.release())
    , m_printer(new QPrinter(QPrinter::HighResolution))
{
    // From here the source is a child of the frame and is deleted with it.
    m_source->setParent(this);
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    // The printer is set up before the preview widget is given it, so the first pages already have
    // the right paper.
    m_source->OnPreparePrinting(m_printer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("30723"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    for (const PreviewButton& button : kButtons) {
        QAction* action = bar->addAction(Caption(button.key, button.text));
        // The connections below find the actions through this name, so it must be set before them.
        action->setObjectName(QString::number(button.id));
    }
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, m_source, &CPreviewSource::OnPrint);
    connect(Button(58116), &QAction::triggered, this, &CPrintPreviewFrame::OnPreviewPrint);
    connect(Button(58114), &QAction::triggered, m_preview, [this] {
        m_preview->setCurrentPage(m_preview->currentPage() + 1);
        OnUpdateNumPage();
    });
    connect(Button(58115), &QAction::triggered, m_preview, [this] {
        m_preview->setCurrentPage(m_preview->currentPage() - 1);
        OnUpdateNumPage();
    });
    connect(Button(58113), &QAction::triggered, this, [this] {
        m_twoPages = !m_twoPages;
        m_preview->setViewMode(m_twoPages ? QPrintPreviewWidget::FacingPagesView
                                          : QPrintPreviewWidget::SinglePageView);
        OnUpdateNumPage();
    });
    connect(Button(58117), &QAction::triggered, m_preview, [this] { m_preview->zoomIn(); });
    connect(Button(58118), &QAction::triggered, m_preview, [this] { m_preview->zoomOut(); });
    connect(Button(58112), &QAction::triggered, this, &CPrintPreviewFrame::EndPreview);
    // Escape closes, as it closes any dialog-like window, whatever has the focus.
    Button(58112)->setShortcut(QKeySequence(Qt::Key_Escape));
    Button(58112)->setShortcutContext(Qt::WindowShortcut);
}

// The preview widget uses the printer, so it goes first. Left to the QWidget destructor, it would
// outlive the printer.
CPrintPreviewFrame::~CPrintPreviewFrame()
{
    delete m_preview;
    delete m_printer;
}

QAction* CPrintPreviewFrame::Button(int commandId) const
{
    return findChild<QAction*>(QString::number(commandId));
}

void CPrintPreviewFrame::OnUpdateNumPage()
{
    const int pages = m_preview->pageCount();
    // Facing pages can always be switched off again, even if only one page is left.
    Button(58113)->setEnabled(pages > 1 || m_twoPages);
    // Pages count from 1: on page 3 of 3 next is disabled and previous enabled.
    Button(58114)->setEnabled(m_preview->currentPage() < pages);
    Button(58115)->setEnabled(m_preview->currentPage() > 1);
    // The caption offers the other state.
    Button(58113)->setText(!m_twoPages ? Caption("TWOPAGE", "2ﾍﾟｰｼﾞ(&T)") : Caption("ONEPAGE", "1ﾍﾟｰｼﾞ(&O)"));
}

void CPrintPreviewFrame::StartPreview()
{
    QWidget* main = m_source->MainWindow();
    // The rectangle is read while the main window is still visible.
    const QRect rect = main ? main->frameGeometry() : QRect(100, 100, 800, 600);
    if (main)
        main->hide();
    // setGeometry places the area inside the window frame; move then puts the corner of the frame
    // itself on the main window's corner.
    setGeometry(rect);
    if (main)
        move(rect.topLeft());
    show();
    // This draws the pages, so the page count that the buttons depend on is known only afterwards.
    m_preview->updatePreview();
    OnUpdateNumPage();
    activateWindow();
}

void CPrintPreviewFrame::OnPreviewPrint()
{
    m_source->PrintNow();
    EndPreview();
}

void CPrintPreviewFrame::EndPreview()
{
    // The frame lives on until the event loop deletes it, so a second call can arrive; it must not
    // notify the source again.
    if (m_ending)
        return;
    m_ending = true;
    hide();
    if (QWidget* main = m_source->MainWindow())
        main->show();
    m_source->OnEndPrintPreview();
    // The call may come from the triggered signal of one of the frame's own actions, which a
    // direct delete would destroy while it is still emitting.
    deleteLater();
}

void CPrintPreviewFrame::closeEvent(QCloseEvent* event)
{
    // Only the tool bar ends the preview.
    event->ignore();
}
