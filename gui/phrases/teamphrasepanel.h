#pragma once

#include <QVector>
#include <QWidget>

#include "base/phrases/phrasebook.h"
#include "base/phrases/phrasematcher.h"

class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// The team library's read-only section at the top of the phrase panel: its own icon, the
// categories and phrases of the team file, a warning icon with the reason when the file's
// current content cannot be shown. Phrases are sent like one's own (double-click, Enter or
// the menu) and can be copied into one's own library; nothing here changes them.
class TeamPhrasePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TeamPhrasePanel)
public:
    explicit TeamPhrasePanel(QWidget* parent = nullptr);

    void setBook(const PhraseBook& book);
    // Empty: the file's content is on show.
    void setError(const QString& error);
    QString error() const { return m_error; }
    // The section icon's tooltip: where the library comes from, when it was last brought up
    // to date, why the last try failed, whether it can be changed.
    void setStatus(const QString& status);
    QString status() const { return m_status; }
    // Shows only the phrases `query` finds (by title, content or pinyin); empty shows all.
    void filter(const QString& query);

    QTreeWidget* tree() const { return m_tree; }
    QLabel* warningIcon() const { return m_warning; }
    // The phrase of a row, null for a category row.
    const PhraseBookEntry* entryOf(QTreeWidgetItem* item) const;
    QString categoryOf(QTreeWidgetItem* item) const;

signals:
    void sendRequested(const QString& content);
    void copyRequested(const QString& category, const PhraseBookEntry& entry);
    // The right-click menu for the row of (category, phrase) (-1 where there is none) is
    // about to open: entries may be added to it (editing the team library).
    void menuRequested(QMenu* menu, int category, int phrase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showMenu(const QPoint& pos);

    QTreeWidget* m_tree;
    QLabel* m_icon;
    QLabel* m_warning;
    // The style's icons are looked up on the first show: where the system has an icon theme,
    // that lookup is slow, and most users never set a team library.
    bool m_iconsSet = false;
    PhraseBook m_book;
    QString m_error;
    QString m_status;
    PhraseMatcher m_matcher;
    // For each phrase given to the matcher: its category and place.
    QVector<QPair<int, int>> m_places;
};
