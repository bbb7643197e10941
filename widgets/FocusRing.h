#pragma once

#include <QPointer>
#include <QWidget>

class QApplication;

// A ring drawn around the widget that has the keyboard focus where that
// widget shows none itself: the push buttons drawn from pictures by a style
// sheet of their own (the blue buttons), and any widget that asks for it
// with the property "FocusRing" (the results file list). One ring for the
// whole program; it follows the focus and its widget's place and size.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    // Starts following the focus of the application (once).
    static void Install(QApplication &app);
    // True when the widget gets the ring while it has the focus.
    static bool Wants(const QWidget *widget);
    // The ring of the program, or null before Install; its widget.
    static FocusRing *Current();
    QWidget *Target() const { return m_target; }

    static constexpr int Margin = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QWidget *parent);
    void Follow(QWidget *widget);
    void Place();

    QPointer<QWidget> m_target;
};
