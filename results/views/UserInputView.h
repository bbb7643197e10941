#pragma once

#include <QMouseEvent>

// An item view that knows whether it is handling the user's own click, drag
// or key: a selection made then is the user's, one made by the program is
// not. The mouse is followed here; a view wraps its key handling in
// UserInput() itself, around the base class's part only.
template <class View>
class UserInputView : public View
{
public:
    using View::View;

    bool InUserInput() const { return m_userInput > 0; }
    // Mouse presses so far: a click whose press came after a selection was
    // made is a click on a row already selected.
    quint64 PressCount() const { return m_presses; }

protected:
    // Marks the user's input as being handled while it lives.
    class UserInputScope
    {
    public:
        explicit UserInputScope(int &depth) : m_depth(depth) { ++m_depth; }
        ~UserInputScope() { --m_depth; }
        UserInputScope(const UserInputScope &) = delete;
        UserInputScope &operator=(const UserInputScope &) = delete;

    private:
        int &m_depth;
    };
    UserInputScope UserInput() { return UserInputScope(m_userInput); }

    void mousePressEvent(QMouseEvent *event) override
    {
        ++m_presses;
        const UserInputScope scope = UserInput();
        View::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const UserInputScope scope = UserInput();
        View::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const UserInputScope scope = UserInput();
        View::mouseReleaseEvent(event);
    }

private:
    int m_userInput = 0;
    quint64 m_presses = 0;
};
