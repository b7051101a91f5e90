// The main window's side of a log-in, apart from the log-in window, so that
// any accepted user, whatever its type, can be applied the same way.
#pragma once

#include <QString>

class TFormPowerMian;

// Makes `name` of type `type` the current user: the role's rights (a type
// that is no role changes no control), the log-out button instead of the
// log-in button, and the event "Login to System angin!".
void ApplyLogin(TFormPowerMian& form, const QString& name, const QString& type);
