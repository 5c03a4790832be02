// libFuzzer target of the work file's front end: the input is taken as the
// bytes of a work file, its encoding settled, and the text parsed and
// searched as the reader does before any section is read.

#include "platform/formats/xml.h"
#include "viewer/workfile/work_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    if (!WorkFileText(std::string_view(reinterpret_cast<const char*>(data), size), text))
        return 0;
    CXml document;
    if (!document.LoadText(text))
        return 0;
    const CXmlNode root = document.SelectSingleNode("/ChartwiseWorkFile");
    const CXmlNode version = root.Child("Version");
    if (!version.IsNull())
        (void)WorkFileVersionNumber(version.Text());
    for (const CXmlNode& layer : document.SelectNodes("//Layer"))
        (void)layer.Child("Name").Text();
    return 0;
}
