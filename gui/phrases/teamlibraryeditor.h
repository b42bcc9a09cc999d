#pragma once

#include <QObject>
#include <QPointer>

#include "base/phrases/phrasebook.h"
#include "base/phrases/teamserverlibrary.h"

class QMenu;
class QWidget;
class SpeechcraftAddWidget;
class SpeechcraftTypeWidget;
class TeamConflict;
class TeamLibrary;

// "编辑团队话术": edits the team library on its server with the phrase and category editors
// the user knows from the own library, where the server lets this user write. Each confirmed
// change is published at once, from the version the editor was opened on; a colleague's
// change in between is shown, and the user merges it or cancels. Where the server only lets
// read, the entry says so and stays off.
class TeamLibraryEditor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TeamLibraryEditor)
public:
    // `window` parents the editors and the messages.
    TeamLibraryEditor(TeamLibrary* team, QWidget* window);

    // Adds the "编辑团队话术" entry to the team section's menu for the row at (category,
    // phrase), -1 where there is none. Nothing for a team library that is a file.
    void extendMenu(QMenu* menu, int category, int phrase);

    // The editors in use for the team library, made on first use.
    SpeechcraftAddWidget* phraseEditor();
    SpeechcraftTypeWidget* categoryEditor();

    // The edits, as the menu runs them (also for tests), made to the version in hand when
    // the menu opened. Each publishes; false when the library cannot be edited now.
    bool addCategory(const QString& name);
    bool renameCategory(int category, const QString& name);
    bool removeCategory(int category);
    bool putPhrase(int category, int phrase, const QString& title, const QString& content);
    bool removePhrase(int category, int phrase);

    // Takes the library as it is now: the version the next edit starts from (done as the
    // menu opens).
    void takeBase();

    // Asks whether to merge a colleague's change (a modal box); public for tests.
    void resolve(const TeamConflict& conflict);

signals:
    // A publish ended: `message` is shown to the user by the caller's choice.
    void message(const QString& text, bool ok);

private:
    TeamServerLibrary* server() const;
    bool publish(const PhraseBook& edited);

    TeamLibrary* m_team;
    QWidget* m_window;
    QPointer<SpeechcraftAddWidget> m_phraseEditor;
    QPointer<SpeechcraftTypeWidget> m_categoryEditor;
    QPointer<TeamServerLibrary> m_connected;
    TeamServerLibrary::Snapshot m_base;
    int m_category = -1;
    bool m_renaming = false;
};
