#pragma once
// The accessibility interface of the large view, made by Qt's factory for LargeTextView.

#include <QAccessibleInterface>

namespace tw::ui {

// The factory installed once by the first LargeTextView: the view's accessible interface.
QAccessibleInterface* largeTextAccessible(const QString& className, QObject* object);

}  // namespace tw::ui
