#pragma once
// A layer of a work file that did not open here (its file is missing or
// unreadable, its class or background name unknown): it stands in the
// legend under its alias, draws nothing, and writes back the element it was
// read from unchanged but for its shown/hidden state, so that a save keeps
// the user's paths and styles for a later session that can open the file.

#include "viewer/layer/base_obj.h"

#include <string>

class CKeptLayer : public CBaseObj {
public:
    CKeptLayer() = default;

    // Copies the element (its attributes and nested elements included) and
    // takes the alias, file, index and visibility from it for the legend.
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    bool CannotBeShown() const override { return true; }

private:
    std::string m_element;
};
