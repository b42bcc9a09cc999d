#pragma once

// Helpers shared by the phrase panel and editor tests and their probe process.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidgetAction>

#include "phraselibrary.h"
#include "base/phrases/datamgr.h"
#include "gui/phrases/customcontextmenuwidget.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/treewidgetitemwidget.h"

namespace paneltest {

inline TreeWidgetItemWidget* rowOf(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return item ? qobject_cast<TreeWidgetItemWidget*>(tree->itemWidget(item, 0)) : nullptr;
}

// The tree as "A[a0,a1] B[] C[c0]", from the full titles of its row widgets.
inline QString treeLayout(QTreeWidget* tree)
{
    QStringList categories;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        QStringList phrases;
        for (int i = 0; i < category->childCount(); ++i) {
            TreeWidgetItemWidget* row = rowOf(tree, category->child(i));
            phrases << (row ? row->title() : QStringLiteral("<no row>"));
        }
        TreeWidgetItemWidget* row = rowOf(tree, category);
        categories << (row ? row->title() : QStringLiteral("<no row>")) + '[' + phrases.join(',') +
                          ']';
    }
    return categories.join(' ');
}

// The rows on show in the same form: hidden rows and closed categories' phrases left out.
inline QString shownLayout(QTreeWidget* tree)
{
    QStringList categories;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        if (category->isHidden())
            continue;
        QStringList phrases;
        for (int i = 0; category->isExpanded() && i < category->childCount(); ++i) {
            if (!category->child(i)->isHidden())
                phrases << rowOf(tree, category->child(i))->title();
        }
        categories << rowOf(tree, category)->title() + '[' + phrases.join(',') + ']';
    }
    return categories.join(' ');
}

// Puts a panel on screen at the size it has beside the chat and makes it the active window,
// so key presses reach it; false when it never came on screen.
inline bool showActive(QWidget* panel)
{
    panel->resize(216, 700);
    panel->show();
    QApplication::setActiveWindow(panel);
    return QTest::qWaitForWindowExposed(panel);
}

// The library in the same form, with the counts checked against the chains.
inline QString storeLayout(const DataMgr& data)
{
    QStringList categories;
    const QList<QByteArray> titles = data.speechTypeTitles();
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        QStringList phrases;
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next)
            phrases << PhraseCodec::speechTitle(*speech);
        QString entry = PhraseCodec::decode(titles.value(k)) + '[' + phrases.join(',') + ']';
        if (phrases.size() != speechType->count)
            entry += QStringLiteral("<count %1>").arg(speechType->count);
        categories << entry;
    }
    return categories.join(' ');
}

// Replaces the library by one written as "A[a0,a1] B[] C[c0]"; every phrase's content is
// its title followed by "内容".
inline void seedLibrary(DataMgr& data, const QString& layout)
{
    data.clearAll();
    static const QRegularExpression entry(QStringLiteral("([^\\s\\[]+)\\[([^\\]]*)\\]"));
    auto it = entry.globalMatch(layout);
    int k = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        data.addSpeechType(phrasetest::newType(match.captured(1)));
        const QStringList phrases = match.captured(2).split(',', Qt::SkipEmptyParts);
        for (const QString& title : phrases)
            data.addSpeech(k, phrasetest::newSpeech(title, title + QStringLiteral("内容")));
        ++k;
    }
}

// Starts from a given library, saved.
inline void resetLibrary(const QString& layout = QString())
{
    DataMgr* data = DataMgr::instance();
    seedLibrary(*data, layout);
    data->saveToFile();
}

// Types `text` into the focus of `widget` as key presses carrying the characters, the way an
// input method delivers them (QTest::keyClicks only knows Latin-1).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c == '\n') {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(widget, &release);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// A click on a row's title, as the user makes it: the row widget sees the press first and
// passes it on to the tree. False when the row is not on show.
inline bool clickRow(QTreeWidget* tree, QTreeWidgetItem* item)
{
    TreeWidgetItemWidget* row = rowOf(tree, item);
    if (!row)
        return false;
    auto* label = row->findChild<QLabel*>(row->kind() == TreeWidgetItemWidget::Category
                                              ? "label_treewidgettopitem_title"
                                              : "label_treewidgetchilditem_title");
    if (!label || !label->isVisible())
        return false;
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    return true;
}

// Right-clicks the tree at `pos` (viewport coordinates) and returns the texts of the entries
// the menu offered; when `trigger` names one of them, that entry is clicked. Otherwise the
// menu is closed without a choice. The texts of the entries offered greyed go to `unavailable`.
inline QStringList chooseFromMenu(QWidget* panel, QTreeWidget* tree, const QPoint& pos,
                                  const QString& trigger = QString(),
                                  QStringList* unavailable = nullptr)
{
    QStringList texts;
    QMenu* menu = panel->findChild<QMenu*>("menuSel_right");
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        QWidget* chosen = nullptr;
        QAction* chosenPlain = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            auto* widgetAction = qobject_cast<QWidgetAction*>(action);
            auto* entry =
                widgetAction ? qobject_cast<CustomContextMenuWidget*>(widgetAction->defaultWidget())
                             : nullptr;
            // Entries without a widget of their own are plain actions with a text.
            const QString text = entry          ? entry->text()
                                 : widgetAction ? QStringLiteral("<no entry>")
                                                : action->text();
            texts << text;
            if (unavailable && !action->isEnabled())
                *unavailable << text;
            if (entry && text == trigger)
                chosen = entry->findChild<QLabel*>("label_customcontextmenu_hint");
            else if (!widgetAction && text == trigger)
                chosenPlain = action;
        }
        if (chosen) {
            // The entry's widgets leave the click to the menu, which triggers the action.
            QTest::mouseClick(chosen, Qt::LeftButton, Qt::NoModifier, chosen->rect().center());
        }
        if (menu->isVisible())
            menu->close();
        if (chosenPlain)
            chosenPlain->trigger();
    });
    poll.start();
    emit tree->customContextMenuRequested(pos);
    return texts;
}

} // namespace paneltest
