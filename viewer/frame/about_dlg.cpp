#include "viewer/frame/about_dlg.h"

#include "viewer/workfile/chartwise_version.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Library {
    const char* name;
    const char* holder;
    const char* licence;
};

// What the programs of the suite link, each with its holder and licence.
const Library kLibraries[] = {
    {"Clipper (polyclipping)", "Angus Johnson", "Boost Software License 1.0"},
    {"libcurl", "Daniel Stenberg and contributors", "curl license"},
    {"pugixml", "Arseny Kapoulkine", "MIT License"},
    {"libgeotiff", "Niles Ritter, Frank Warmerdam and contributors", "MIT License"},
    {"GDAL", "Frank Warmerdam, Even Rouault and contributors", "MIT License"},
    {"GEOS", "the GEOS contributors", "GNU LGPL 2.1"},
    {"libexif", "the libexif contributors", "GNU LGPL 2.1"},
    {"libpng", "the PNG Reference Library authors", "PNG Reference Library License version 2"},
    {"libjpeg-turbo", "the Independent JPEG Group and the libjpeg-turbo project", "IJG License, BSD 3-Clause"},
    {"libtiff", "Sam Leffler, Silicon Graphics and contributors", "libtiff License"},
    {"Qt", "The Qt Company and contributors", "GNU LGPL 3"},
    {"PROJ", "the PROJ contributors", "MIT License"},
    {"Shapelib", "Frank Warmerdam", "MIT License"},
    {"SQLite", "D. Richard Hipp and contributors", "public domain"},
    {"zlib", "Jean-loup Gailly and Mark Adler", "zlib License"},
    {"libzip", "Dieter Baron and Thomas Klausner", "BSD 3-Clause License"},
};

} // namespace

// The text ends in a newline, which callers must expect; the constructor trims it for the label.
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
    m_version = new QLabel(VersionLine().trimmed(), this);
    m_copyright = new QLabel("Copyright (C) ZQ Soft", this);
    layout->addWidget(m_version);
    layout->addWidget(m_copyright);
    layout->addWidget(new QLabel("この製品は以下のライブラリ使用しています。", this));
    m_libraries = new QListWidget(this);
    QPalette palette = m_libraries->palette();
    // Paints the list's background in the button colour, so it reads as text on the dialog and not
    // as an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_libraries->setPalette(palette);
    int widest = 0;
    for (const Library& library : kLibraries) {
        // The three values are filled in by a single arg call, so a percent sign inside one of
        // them would not be taken as a place marker.
        const QString line = QString("%1  %2  (%3)").arg(library.name, library.holder, library.licence);
        widest = std::max(widest, m_libraries->fontMetrics().horizontalAdvance(line));
        // Each library takes two rows, its text with trailing blank lines and then a spacer, so
        // the library at table index 3 is at row 6. The width above is measured without the
        // newlines.
        m_libraries->addItem(line + "\n\n");
        m_libraries->addItem(" ");
    }
    // Wide enough for every line, so that no holder or licence is cut off;
    // on a narrower screen the lines wrap instead.
    m_libraries->setWordWrap(true);
    // Adds to the longest line the frame on both sides, the room of a vertical scroll bar and 16
    // pixels to spare.
    m_libraries->setMinimumWidth(widest + 2 * m_libraries->frameWidth()
                                 + m_libraries->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16);
    layout->addWidget(m_libraries);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // A starting size; the layout's minimum still wins where the list needs more width.
    resize(420, 360);
}
