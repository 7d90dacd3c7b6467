#pragma once
// Small value records that descriptors carry and the toolbox classes read out of them:
// process serial numbers (from the Process Manager), 16.16 fixed-point numbers, long
// date-times, colours and QuickDraw geometry. Their layouts are the ones the descriptors'
// data use. (The QuickDraw ones belong with a QuickDraw stand-in once that exists.)

#include "CarbonCore/MacTypes.h"
#include "Processes/Processes.h"

// A signed 16.16 fixed-point number.
using Fixed = SInt32;

// Seconds since 1 January 1904 as a signed 64-bit count.
using LongDateTime = SInt64;

struct RGBColor {
    UInt16 red;
    UInt16 green;
    UInt16 blue;
};

struct Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};

struct Point {
    SInt16 v;
    SInt16 h;
};

// The platform's conversions between fixed point and floating point. X2Fix rounds to the
// nearest 1/65536 and saturates at the largest and smallest Fixed.
Fixed X2Fix(double x);
double Fix2X(Fixed x);
