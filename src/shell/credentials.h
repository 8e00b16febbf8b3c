// The user name and password that requests to a controller carry.
#pragma once

#include <QString>

/// A user name and its password, as typed.
struct Credentials {
    QString user;
    QString password;
};

/// The default credential pair ("admin", "pomyx" at start). A setting of the window's
/// thread; used instead of the Discovery tab's fields when Settings, "Open WEB page with
/// default creditials" is checked.
extern Credentials DefaultCredentials;

/// The pair a request uses: the default pair when `useDefault`, otherwise the typed one.
inline Credentials ChooseCredentials(bool useDefault, const QString &user, const QString &password)
{
    return useDefault ? DefaultCredentials : Credentials{user, password};
}
