#pragma once

#include <QWidget>

#include "base/phrases/phrasepickerlist.h"

class DataMgr;
class QLineEdit;
class QListWidget;

// The keyboard picker: a small frameless window with a search field over the ranked hits
// (the recently sent phrases while the field is empty). Up and Down pick, Enter or a click
// sends the picked phrase (picked()) and closes, Escape or going to another window closes.
// What it lists is PhrasePickerList's; this class only shows it and takes the keys.
class PhrasePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(PhrasePicker)
public:
    explicit PhrasePicker(QWidget* parent = nullptr);

    // Shows the picker with an empty query over the library, its bottom-left corner at
    // `bottomLeft` (global; moved inside the screen), and gives it the keyboard.
    void open(const DataMgr& data, const QPoint& bottomLeft);

    const PhrasePickerList& list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* listView() const { return m_view; }

signals:
    void picked(int category, int phrase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showRows();
    void showCurrent();
    void pick();

    PhrasePickerList m_list;
    QLineEdit* m_search;
    QListWidget* m_view;
};
