// Small construction helpers shared by the window's tab files.
#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

class QPushButton;
class QWidget;

/// Sets a control's hint, shown as its tool tip and in the status bar.
void SetHint(QWidget *widget, const QString &hint);

/// A push button with its component name, caption and hint.
QPushButton *MakeButton(const char *name, const QString &caption, const QString &hint = {});

/// Every side of a page.
inline constexpr Qt::Edges kAllEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
