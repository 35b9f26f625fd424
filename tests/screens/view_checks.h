#pragma once

// What the view tests ask of a window's item tree, whatever drives it: the controls a screen
// reader could not name, and the texts the window shows cut.
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace viewcheck {

// The name a screen reader gets: the one given through Accessible.name or, as the controls
// hand it on, a button's text, a dialog's title or a field's placeholder. A Material icon's
// ligature ("delete") is no name.
inline QString accessibleName(const QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
            const QString name = child->property("name").toString().trimmed();
            if (!name.isEmpty())
                return name;
        }
    if (item->inherits("QQuickPopupItem") && item->parent())
        return item->parent()->property("title").toString().trimmed();
    const QVariant font = item->property("font");
    if (font.isValid() && font.value<QFont>().families().contains(QStringLiteral("Material Icons")))
        return QString();
    if (item->inherits("QQuickAbstractButton"))
        return item->property("text").toString().trimmed();
    if (item->inherits("QQuickTextInput"))
        return item->property("placeholderText").toString().trimmed();
    return QString();
}
inline bool interactive(const QQuickItem* item) {
    for (const char* kind : {"QQuickAbstractButton", "QQuickComboBox", "QQuickTextInput", "QQuickTextEdit",
                             "QQuickSpinBox", "QQuickSlider"})
        if (item->inherits(kind))
            return true;
    return false;
}
inline void collectUnnamed(QQuickItem* item, QStringList& unnamed) {
    if (!item->isVisible())
        return;
    const auto describe = [item] {
        return QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + item->objectName();
    };
    const QQuickItem* owner = item->parentItem();
    // A text box inside a control (the combo box's editor) is named by the control.
    if (interactive(item) && accessibleName(item).isEmpty() &&
        !(item->inherits("QQuickTextInput") && owner && interactive(owner)))
        unnamed.append(describe());
    // A tap area is named by what it lies on: the card or row it makes tappable.
    if (item->inherits("QQuickMouseArea") && item->isEnabled() &&
        item->acceptedMouseButtons() != Qt::NoButton) {
        const QQuickItem* named = owner;
        for (int up = 0; named && up < 3 && accessibleName(named).isEmpty(); ++up)
            named = named->parentItem();
        if (!named || accessibleName(named).isEmpty())
            unnamed.append(describe());
    }
    if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickDialog") &&
        accessibleName(item).isEmpty())
        unnamed.append(QStringLiteral("dialog ") + item->parent()->objectName());
    for (QQuickItem* child : item->childItems())
        collectUnnamed(child, unnamed);
}

// The controls under `root` (shown ones, popups in the window's overlay included) that a
// screen reader would announce without a name: each as its class and object name.
inline QStringList unnamedControls(QQuickItem* root) {
    QStringList unnamed;
    if (root)
        collectUnnamed(root, unnamed);
    return unnamed;
}

// The texts under `root` that the window shows cut, each with its text: a control's label
// elided for want of room, a text wider than its box (a picker's shown entry among them), or
// one running past the window's right edge. A label the view elides on purpose (a file name, a
// log line) is not counted; a control's label never should be.
inline QStringList cutTexts(QQuickItem* root) {
    QStringList cut;
    if (!root || !root->window())
        return cut;
    const double windowWidth = root->window()->width();
    const auto isControl = [](const QQuickItem* item) {
        return item && (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox"));
    };
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() == 0)
            return;
        const QString text = item->property("text").toString();
        const QVariant font = item->property("font");
        const bool glyph =
            font.isValid() && font.value<QFont>().families().contains(QStringLiteral("Material Icons"));
        const bool isText = item->inherits("QQuickText");
        // A picker's shown entry is its text box's.
        const bool isPickerText = item->inherits("QQuickTextInput") && isControl(item->parentItem());
        if ((isText || isPickerText) && !text.isEmpty() && !glyph && item->width() > 0) {
            const QQuickItem* parent = item->parentItem();
            const bool inControl = isControl(parent) || (parent && isControl(parent->parentItem()));
            const double content = item->property("contentWidth").toDouble();
            // Text is laid out inside the padding.
            const double room = item->width() - item->property("leftPadding").toDouble() -
                                item->property("rightPadding").toDouble();
            const bool elides = isText && item->property("elide").toInt() != 3; // Text.ElideNone
            const double right = item->mapToScene(QPointF(std::min(item->width(), content), 0)).x();
            QString why;
            if (inControl && isText && item->property("truncated").toBool())
                why = QStringLiteral("elided");
            else if (!elides && content > room + 1)
                why = QStringLiteral("wider than its box");
            else if (right > windowWidth + 1)
                why = QStringLiteral("past the window's edge");
            if (!why.isEmpty())
                cut.append(QStringLiteral("\"%1\" %2").arg(text.left(40), why));
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return cut;
}

} // namespace viewcheck
