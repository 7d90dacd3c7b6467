#pragma once
// Sets a variable for the length of a scope and puts the earlier value back at its end.
// Nested changers on one variable restore in reverse order. Nothing is locked: the variable
// belongs to the thread that changes it.

template <typename T>
class SValueChanger {
public:
    SValueChanger(T& variable, const T& newValue) : mVariable(&variable), mSaved(variable)
    {
        *mVariable = newValue;
    }
    virtual ~SValueChanger() { *mVariable = mSaved; }
    SValueChanger(const SValueChanger&) = delete;
    SValueChanger& operator=(const SValueChanger&) = delete;

private:
    T* mVariable;
    T mSaved;
};
