#pragma once
// Land-use mesh and palette files for the converter's and Tintbox's tests.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace land_use_test {

// A mesh of `width` x `height` cells between the corners (latitude then
// longitude) whose cell (x, y from the top) has code(x, y).
inline QByteArray MeshXml(int width, int height, const std::function<int(int, int)>& code,
                          const char* lower = "35.0 139.0", const char* upper = "35.5 140.0")
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Dataset>\r\n<gml:Envelope>\r\n";
    xml += QByteArray("<gml:lowerCorner>") + lower + "</gml:lowerCorner>\r\n";
    xml += QByteArray("<gml:upperCorner>") + upper + "</gml:upperCorner>\r\n";
    xml += "</gml:Envelope>\r\n<gml:GridEnvelope>\r\n<gml:low>0 0</gml:low>\r\n";
    xml += "<gml:high>" + QByteArray::number(width - 1) + " " + QByteArray::number(height - 1) + "</gml:high>\r\n";
    xml += "</gml:GridEnvelope>\r\n<gml:tupleList>\r\n";
    for (int y = 0; y < height; ++y) {
        QByteArray row = " ";
        for (int x = 0; x < width; ++x)
            row += QByteArray::number(code(x, y)).rightJustified(4, '0') + ",";
        xml += row + "\r\n";
    }
    xml += "</gml:tupleList>\r\n</Dataset>\r\n";
    return xml;
}

inline QByteArray MetaXml(const char* datum)
{
    return QByteArray("<?xml version=\"1.0\"?>\r\n<Meta>\r\n<extentReferenceSystem>\r\n<code>") + datum +
           "</code>\r\n</extentReferenceSystem>\r\n</Meta>\r\n";
}

// A JASC-PAL file of 256 entries: entry k is (k, 255 - k, k / 2).
inline QByteArray RampPalette()
{
    QByteArray text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int k = 0; k < 256; ++k)
        text += QByteArray::number(k) + " " + QByteArray::number(255 - k) + " " + QByteArray::number(k / 2) + "\r\n";
    return text;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace land_use_test
