/*
 * Builds the version box: two labels, a heading, the list of libraries and an OK button, stacked
 * in one column. The version numbers come from a shared array and the list from a fixed table, so
 * a change to either needs no change to the layout code. The widgets get the dialog as parent, and
 * Qt deletes them with it.
 */
#include "viewer/workspace/about_dlg.h"

#include "viewer/workspace/chartwise_version.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// One row of the list; both texts are string literals, so the pointers stay valid for the whole
// run.
struct Library {
    const char* name;
    const char* holder;
};

const Library kLibraries[] = {
    {"Clipper", "Angus Johnson"},
    {"curl", "Daniel Stenberg and contributors"},
    {"CXml", "its authors"},
    {"ffmpeg", "the FFmpeg developers"},
    {"GeoTiff", "Niles Ritter and the GeoTIFF project"},
    {"gdal", "Frank Warmerdam, Even Rouault and contributors"},
    {"geos", "the GEOS contributors"},
    {"JHead", "its authors"},
    {"libpng", "the PNG Reference Library authors"},
    {"libjpeg", "the Independent JPEG Group"},
    {"libssh2", "the libssh2 project"},
    {"libtiff", "Sam Leffler, Silicon Graphics and contributors"},
    {"NCSEcw3.1.0.350", "its authors"},
    {"NCSEcw5.1.1", "its authors"},
    {"MFC Grid Control", "its authors"},
    {"MrSID", "its authors"},
    {"NMEALib", "its authors"},
    {"OpenSSL", "the OpenSSL project"},
    {"pThread", "its authors"},
    {"proj4", "the PROJ contributors"},
    {"Shape C Library", "Frank Warmerdam"},
    {"Tar32.dll", "its authors"},
    {"zlib", "Jean-loup Gailly and Mark Adler"},
    {"ZipArchive", "its authors"},
};

} // namespace

QString CAboutDlg::VersionLine()
{
    return QString::asprintf("Chartwise Version: %d.%d.%d.%d\n", kChartwiseVersion[0], kChartwiseVersion[1],
                             kChartwiseVersion[2], kChartwiseVersion[3]);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Chartwiseのバージョン情報");
    auto* layout = new QVBoxLayout(this);
    // VersionLine ends in a line break, which the label does not need.
    m_version = new QLabel(VersionLine().trimmed(), this);
    m_copyright = new QLabel("Copyright (C) ZQ Soft", this);
    layout->addWidget(m_version);
    layout->addWidget(m_copyright);
    layout->addWidget(new QLabel("この製品は以下のライブラリ使用しています。", this));
    m_libraries = new QListWidget(this);
    QPalette palette = m_libraries->palette();
    // Base is the list's background; the button colour makes it blend with the dialog.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_libraries->setPalette(palette);
    for (const Library& library : kLibraries) {
        // One arg call fills both places at once, so a percent sign in a name is not taken for a
        // marker.
        m_libraries->addItem(QString("%1  %2\n\n").arg(library.name, library.holder));
        m_libraries->addItem(" ");
    }
    layout->addWidget(m_libraries);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 360);
}
