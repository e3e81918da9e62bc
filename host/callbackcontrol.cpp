// SPDX-License-Identifier: MIT
#include "callbackcontrol.h"

namespace host {

// Gives the object its name and passes each delivered text on as the notified signal.
CallbackControl::CallbackControl(const QString& name, QObject* parent)
    : QObject(parent)
{
    setObjectName(name);
}

void CallbackControl::deliver(const QString& text) { emit notified(text); }

} // namespace host
