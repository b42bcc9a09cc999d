#include "teamlibraryeditor.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "base/phrases/teamconflict.h"
#include "base/phrases/teamlibrary.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"

namespace {

void makeDialog(QWidget* widget)
{
    widget->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

} // namespace

TeamLibraryEditor::TeamLibraryEditor(TeamLibrary* team, QWidget* window)
    : QObject(window)
    , m_team(team)
    , m_window(window)
{
    // The server's side is made with the first server source; its outcomes are taken here.
    connect(m_team, &TeamLibrary::changed, this, [this] {
        TeamServerLibrary* library = server();
        if (!library || library == m_connected)
            return;
        m_connected = library;
        connect(library, &TeamServerLibrary::conflicted, this, &TeamLibraryEditor::resolve);
        connect(library, &TeamServerLibrary::publishFinished, this,
                [this](bool ok, const QString& text) { emit message(text, ok); });
    });
}

TeamServerLibrary* TeamLibraryEditor::server() const
{
    return m_team->isServer() ? m_team->server() : nullptr;
}

SpeechcraftAddWidget* TeamLibraryEditor::phraseEditor()
{
    if (!m_phraseEditor) {
        m_phraseEditor = new SpeechcraftAddWidget(m_window);
        makeDialog(m_phraseEditor);
        m_phraseEditor->setBook(&m_base.book);
        connect(m_phraseEditor, &SpeechcraftAddWidget::sigBookPhrase, this,
                &TeamLibraryEditor::putPhrase);
    }
    return m_phraseEditor;
}

SpeechcraftTypeWidget* TeamLibraryEditor::categoryEditor()
{
    if (!m_categoryEditor) {
        m_categoryEditor = new SpeechcraftTypeWidget(m_window);
        makeDialog(m_categoryEditor);
        m_categoryEditor->setBook(&m_base.book);
        connect(m_categoryEditor, &SpeechcraftTypeWidget::sigAddSpeechTypeName, this,
                &TeamLibraryEditor::addCategory);
        connect(m_categoryEditor, &SpeechcraftTypeWidget::sigRenameSpeechTypeName, this,
                [this](const QString& name) { renameCategory(m_category, name); });
    }
    return m_categoryEditor;
}

void TeamLibraryEditor::takeBase()
{
    if (TeamServerLibrary* library = server())
        m_base = library->snapshot();
}

void TeamLibraryEditor::extendMenu(QMenu* menu, int category, int phrase)
{
    TeamServerLibrary* library = server();
    if (!library)
        return;
    // The version shown as the menu opens is the one an edit from it starts from.
    takeBase();
    if (!menu->isEmpty())
        menu->addSeparator();
    if (!library->canEdit()) {
        QAction* off = menu->addAction(tr("编辑团队话术"));
        off->setEnabled(false);
        if (library->isPublishing())
            off->setText(tr("编辑团队话术（正在发布……）"));
        else if (library->access() == TeamServerClient::ReadOnly)
            off->setText(tr("编辑团队话术（只读：服务器不允许你修改）"));
        else
            off->setText(tr("编辑团队话术（暂不可用：%1）").arg(library->error()));
        return;
    }
    QMenu* edit = menu->addMenu(tr("编辑团队话术"));
    const int categories = library->book().categories.size();
    const bool onCategory = category >= 0 && category < categories;
    const bool onPhrase = onCategory && phrase >= 0;
    QAction* addPhrase = edit->addAction(tr("添加话术"), this, [this, category] {
        phraseEditor()->setTarget(SpeechcraftAddWidget::AddMode, std::max(0, category));
        phraseEditor()->show();
    });
    addPhrase->setEnabled(categories > 0);
    if (onPhrase) {
        edit->addAction(tr("修改话术"), this, [this, category, phrase] {
            phraseEditor()->setTarget(SpeechcraftAddWidget::EditMode, category, phrase);
            phraseEditor()->show();
        });
        edit->addAction(tr("删除话术"), this, [this, category, phrase] {
            const PhraseBookEntry* entry =
                phrase < m_base.book.categories.value(category).phrases.size()
                    ? &m_base.book.categories.at(category).phrases.at(phrase)
                    : nullptr;
            if (entry && QMessageBox::question(m_window, tr("团队话术"),
                                               tr("删除团队话术「%1」？").arg(entry->title)) ==
                             QMessageBox::Yes)
                removePhrase(category, phrase);
        });
    }
    edit->addSeparator();
    edit->addAction(tr("添加分类"), this, [this] {
        categoryEditor()->setTarget(SpeechcraftTypeWidget::AddMode);
        categoryEditor()->show();
    });
    if (onCategory) {
        edit->addAction(tr("重命名分类"), this, [this, category] {
            m_category = category;
            categoryEditor()->setTarget(SpeechcraftTypeWidget::RenameMode, category);
            categoryEditor()->show();
        });
        edit->addAction(tr("删除分类"), this, [this, category] {
            if (category < m_base.book.categories.size() &&
                QMessageBox::question(
                    m_window, tr("团队话术"),
                    tr("删除团队话术分类「%1」及其中的 %2 条话术？")
                        .arg(m_base.book.categories.at(category).title)
                        .arg(m_base.book.categories.at(category).phrases.size())) ==
                    QMessageBox::Yes)
                removeCategory(category);
        });
    }
}

bool TeamLibraryEditor::publish(const PhraseBook& edited)
{
    TeamServerLibrary* library = server();
    if (!library || !library->publishFrom(m_base, edited))
        return false;
    return true;
}

bool TeamLibraryEditor::addCategory(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    PhraseBook edited = m_base.book;
    edited.categories.append({name, {}});
    return publish(edited);
}

bool TeamLibraryEditor::renameCategory(int category, const QString& name)
{
    if (category < 0 || category >= m_base.book.categories.size() || name.trimmed().isEmpty())
        return false;
    PhraseBook edited = m_base.book;
    edited.categories[category].title = name;
    return publish(edited);
}

bool TeamLibraryEditor::removeCategory(int category)
{
    if (category < 0 || category >= m_base.book.categories.size())
        return false;
    PhraseBook edited = m_base.book;
    edited.categories.remove(category);
    return publish(edited);
}

bool TeamLibraryEditor::putPhrase(int category, int phrase, const QString& title,
                                  const QString& content)
{
    if (category < 0 || category >= m_base.book.categories.size())
        return false;
    PhraseBook edited = m_base.book;
    QVector<PhraseBookEntry>& phrases = edited.categories[category].phrases;
    if (phrase < 0)
        phrases.append({title, content});
    else if (phrase < phrases.size())
        phrases[phrase] = {title, content};
    else
        return false;
    return publish(edited);
}

bool TeamLibraryEditor::removePhrase(int category, int phrase)
{
    if (category < 0 || category >= m_base.book.categories.size() || phrase < 0 ||
        phrase >= m_base.book.categories.at(category).phrases.size())
        return false;
    PhraseBook edited = m_base.book;
    edited.categories[category].phrases.remove(phrase);
    return publish(edited);
}

void TeamLibraryEditor::resolve(const TeamConflict& conflict)
{
    TeamServerLibrary* library = server();
    if (!library)
        return;
    const PhraseImportPlan plan = conflict.mergePlan();
    const QStringList changes = conflict.changes();
    QMessageBox box(QMessageBox::Warning, tr("团队话术"),
                    tr("你编辑期间，同事修改了团队话术，你的修改还没有发布。"),
                    QMessageBox::NoButton, m_window);
    box.setInformativeText(tr("同事的修改：\n%1\n\n合并：%2")
                               .arg(changes.mid(0, 8).join(QLatin1Char('\n')), plan.preview()));
    if (changes.size() > 8)
        box.setDetailedText(changes.join(QLatin1Char('\n')));
    QPushButton* merge = box.addButton(tr("合并"), QMessageBox::AcceptRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(merge);
    box.exec();
    if (box.clickedButton() != merge)
        return;
    // A publish of the merge may meet another change; it comes back here then.
    if (!library->publishMerge(conflict, plan.result))
        emit message(tr("团队话术现在不能发布：%1").arg(library->error()), false);
}
