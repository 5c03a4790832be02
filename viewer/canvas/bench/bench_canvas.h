#pragma once
// What the drawing bench programs share: a canvas that only fills its back
// buffer, and message boxes whose text goes to stderr, as nobody is there to
// answer them.

#include "platform/desktop/message_box.h"
#include "viewer/canvas/image_ctrl.h"

#include <QString>

#include <cstdio>

class BenchCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

inline void EchoMessageBoxes()
{
    platform::SetMessageBoxHook([](const platform::MessageBoxCall& call) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(call.text));
        return IDOK;
    });
}
