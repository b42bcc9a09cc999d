#pragma once

#include <QString>
#include <QWidget>

// The frame around a framed window's content: it holds the title bar and the content in its
// layout (1-pixel margins) and paints a 1-pixel border in that margin. Beside the title bar
// the border takes the title's border colour, round the content the common border colour.
class FrameBackWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FrameBackWidget(QWidget* parent = nullptr);

    void setTitleHeight(int height);
    int titleHeight() const { return m_titleHeight; }
    void setTitleBorderColor(const QString& color);
    QString titleBorderColor() const { return m_titleBorderColor; }
    // Full screen drops the margins and the border.
    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }

    // The common border colour: the bridge's named value "borderColor", "#000000" when unset.
    static QString borderColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_fullScreen = false;
    int m_titleHeight = 0;
    QString m_titleBorderColor = QStringLiteral("#CCCCCC");
};
