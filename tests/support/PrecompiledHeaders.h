// The library headers nearly every test program includes. They are compiled once, and every
// test program reads the compiled form instead of parsing them again.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
