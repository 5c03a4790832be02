/*
 * Keeps a layer's whole XML element as text between reading and writing, so children it does not
 * parse are written back too; of the parsed fields, only View reaches the output.
 */
#include "viewer/layer/kept_layer.h"

#include "platform/system/number_text.h"

#include <pugixml.hpp>

#include <sstream>

void CKeptLayer::ReadXml(CXmlNode layer)
{
    std::ostringstream text;
    pugi::xml_node(layer.Handle()).print(text, "", pugi::format_raw);
    m_element = text.str();
    Name = layer.ChildText("Name");
    FileName = layer.ChildText("FileName");
    LayerAlias = layer.ChildText("LayerAlias");
    Index = platform::LeadingInteger(layer.ChildText("Index"));
    // Without a View element the value is 1, and WriteXml adds none even if it changes.
    View = layer.Child("View").IsNull() ? 1 : platform::LeadingInteger(layer.ChildText("View"));
}

void CKeptLayer::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    pugi::xml_document copy;
    // An empty or unparsable m_element gives a bare Layer element.
    if (m_element.empty() || !copy.load_string(m_element.c_str()) || !copy.first_child()) {
        parent.AppendElement("Layer");
        return;
    }
    pugi::xml_node written = pugi::xml_node(parent.Handle()).append_copy(copy.first_child());
    // The legend's check box is the one thing the user can change here.
    CXmlNode element(written.internal_object());
    CXmlNode view = element.Child("View");
    // Numbers are compared, not texts: "01" keeps its spelling while View is 1.
    if (!view.IsNull() && platform::LeadingInteger(view.Text()) != View)
        view.SetText(std::to_string(View));
}
