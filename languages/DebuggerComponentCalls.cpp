/*
 * Turns each private selector of the debugging component into a typed function. Every function
 * forwards its arguments unchanged to CallComponentSelector and returns the resulting status,
 * keeping no state and checking nothing itself. The hexadecimal suffix of a name is the selector
 * it sends, and the numbering has a gap at 0x210A. The argument order is part of the component's
 * interface, so it must not be rearranged.
 */
#include "languages/DebuggerComponentCalls.h"

ComponentResult DebuggerComponentCall2100(ComponentInstance ci, OSAID script, AEDesc* counts)
{
    return CallComponentSelector(ci, 0x2100, script, counts);
}

ComponentResult DebuggerComponentCall2101(ComponentInstance ci, OSAID script)
{
    return CallComponentSelector(ci, 0x2101, script);
}

ComponentResult DebuggerComponentCall2102(ComponentInstance ci, DebuggerCallbackProcPtr callback, SRefCon refCon)
{
    // The callback travels as a plain pointer because the parameter block has no function type. It
    // must stay callable for as long as the component may use it.
    return CallComponentSelector(ci, 0x2102, reinterpret_cast<void*>(callback), refCon);
}

ComponentResult DebuggerComponentCall2103(ComponentInstance ci, long first, long second)
{
    return CallComponentSelector(ci, 0x2103, first, second);
}

ComponentResult DebuggerComponentCall2104(ComponentInstance ci, AEDesc* stack)
{
    return CallComponentSelector(ci, 0x2104, stack);
}

ComponentResult DebuggerComponentCall2105(ComponentInstance ci, long frameID, AEDesc* frame)
{
    return CallComponentSelector(ci, 0x2105, frameID, frame);
}

ComponentResult DebuggerComponentCall2106(ComponentInstance ci, long frameID, AEDesc* names)
{
    return CallComponentSelector(ci, 0x2106, frameID, names);
}

ComponentResult DebuggerComponentCall2107(ComponentInstance ci, long frameID, const AEDesc* name, AEDesc* value)
{
    // Two descriptors with opposite roles: the name is only read, the value is filled in for the
    // caller to dispose of.
    return CallComponentSelector(ci, 0x2107, frameID, name, value);
}

ComponentResult DebuggerComponentCall2108(ComponentInstance ci, long first, long second, long third)
{
    return CallComponentSelector(ci, 0x2108, first, second, third);
}

ComponentResult DebuggerComponentCall2109(ComponentInstance ci, long frameID, AEDesc* me)
{
    return CallComponentSelector(ci, 0x2109, frameID, me);
}

ComponentResult DebuggerComponentCall210B(ComponentInstance ci, OSAID script, long offset, const AEDesc* value)
{
    // Script, offset and value make three parameters, counted as 12 bytes at 4 each.
    return CallComponentSelector(ci, 0x210B, script, offset, value);
}

ComponentResult DebuggerComponentCall210C(ComponentInstance ci, OSAID script, long offset, AEDesc* value)
{
    // Takes the same parameters as 0x210B, but here the descriptor is written, so only the
    // selector tells setting from getting.
    return CallComponentSelector(ci, 0x210C, script, offset, value);
}

ComponentResult DebuggerComponentCall210D(ComponentInstance ci, OSAID script, AEDesc* breakpoints)
{
    return CallComponentSelector(ci, 0x210D, script, breakpoints);
}

ComponentResult DebuggerComponentCall210E(ComponentInstance ci, OSAID script, long offset)
{
    return CallComponentSelector(ci, 0x210E, script, offset);
}

ComponentResult DebuggerComponentCall210F(ComponentInstance ci, OSAID script)
{
    return CallComponentSelector(ci, 0x210F, script);
}

ComponentResult DebuggerComponentCall2110(ComponentInstance ci, long first, long second)
{
    return CallComponentSelector(ci, 0x2110, first, second);
}

ComponentResult DebuggerComponentCall2111(ComponentInstance ci, long first, long second)
{
    return CallComponentSelector(ci, 0x2111, first, second);
}
