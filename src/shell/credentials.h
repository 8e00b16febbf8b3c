// The credentials that the window's requests to a controller carry.
#pragma once

#include "comm/httprequest.h"

class QAction;
class QLineEdit;

/// The pair a request uses now: the default pair while `useDefault` is checked, otherwise the
/// Discovery tab's `user` and `password` fields as typed.
divezor::Credentials RequestCredentials(const QAction *useDefault, const QLineEdit *user,
                                        const QLineEdit *password);
