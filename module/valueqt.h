#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <bg/value.h>

#include <initializer_list>
#include <string>

namespace bg {

// A bridge value that also carries a QString and the Qt geometry kinds. Geometry shares the
// base's four numeric cells: sizes sit where a rectangle keeps its width and height, so a
// size read out of a rectangle's storage is the rectangle's size.
class ValueQt : public Value
{
public:
    enum QtTag : std::uint16_t {
        TagQString = 12,
        TagRectF = 13,
        TagRect = 14,
        TagPointF = 15,
        TagPoint = 16,
        TagSizeF = 17,
        TagSize = 18,
    };

    ValueQt();
    explicit ValueQt(const Value& other);
    explicit ValueQt(const QString& text);
    explicit ValueQt(const QRectF& rect);
    explicit ValueQt(const QRect& rect);
    explicit ValueQt(const QPointF& point);
    explicit ValueQt(const QPoint& point);
    explicit ValueQt(const QSizeF& size);
    explicit ValueQt(const QSize& size);
    ~ValueQt() override;

    // "[qstr]text", "[rectf]x:%lf;y:%lf;w:%lf;h:%lf", "[rect]x:%d;y:%d;w:%d;h:%d",
    // "[pointf]x:%lf;y:%lf", "[point]x:%d;y:%d", "[sizef]w:%lf;h:%lf", "[size]w:%d;h:%d";
    // any other kind is written by the base.
    std::string write() const override;
    // Reads the seven forms above ("<variant>" texts too); anything else goes to the base.
    bool read(const char* text) override;

    QString toQString() const;
    QRectF toRectF() const;
    QRect toRect() const;
    QPointF toPointF() const;
    QPoint toPoint() const;
    QSizeF toSizeF() const;
    QSize toSize() const;

private:
    double cellDouble(int index) const;
    void setCellDouble(int index, double value);
    int intAt(int offset) const;
    void setIntAt(int offset, int value);
    // Stores a geometry kind's numbers in its places (x, y, width, height; a point takes the
    // first two, a size the last two) and tags the value with the kind.
    void setGeometry(QtTag kind, std::initializer_list<double> numbers);
    void setGeometry(QtTag kind, std::initializer_list<int> numbers);
};

} // namespace bg
