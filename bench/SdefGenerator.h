/*
 * Appends the XML to one string in document order with nothing random in it, so a given class
 * count yields the same bytes on each run. Classes refer to one another in a ring, so each class
 * type named is defined in the same text.
 */
#pragma once
// A generated sdef of any size: eight suites of classes, each with an element, a responds-to,
// six properties and a command of its own; about 1.4 kB per class (6000 classes make 8 MB).
#include <string>

inline std::string GenerateSdef(int classes)
{
    std::string text = "<?xml version='1.0' encoding='UTF-8'?><dictionary title='bench'>";
    for (int suite = 0; suite < 8; ++suite) {
        text += "<suite name='Suite " + std::to_string(suite) + "' code='st" + std::to_string(10 + suite)
            + "' description='A generated suite.'>";
        // The stride deals classes out in turn, each to one suite: with 20 classes, suite 3 gets
        // 3, 11 and 19.
        for (int i = suite; i < classes; i += 8) {
            const std::string n = std::to_string(i);
            // Wraps the last class round to class 0; with zero classes the loop body, and so this
            // modulo, is not reached.
            const std::string next = std::to_string((i + 1) % classes);
            text += "<class name='thing " + n + "' code='0x" + std::to_string(10000000 + i)
                + "' plural='things " + n + "' description='Generated class " + n
                + ", described at some length as real dictionaries do.'>"
                + "<cocoa class='Thing" + n + "'/><element type='thing " + next
                + "'><accessor style='index'/><accessor style='name'/></element>"
                + "<responds-to command='do " + n + "'><cocoa method='do:'/></responds-to>";
            for (int p = 0; p < 6; ++p)
                text += "<property name='prop " + std::to_string(p) + "' code='pr" + std::to_string(10 + p)
                    + "' type='thing " + next + "' access='r' description='A generated property.'>"
                    + "<cocoa key='prop" + std::to_string(p) + "'/></property>";
            // The remainder keeps the number at four digits, 1000 to 9999, so codes repeat from
            // class 9000, which gets 1000 like class 0.
            text += "</class><command name='do " + n + "' code='gen " + std::to_string(1000 + i % 9000)
                + "' description='Generated command.'><direct-parameter type='thing " + n
                + "'/><parameter name='with' code='with' type='thing " + next
                + "' optional='yes'/><result type='list of thing " + n + "'/></command>";
        }
        text += "</suite>";
    }
    return text + "</dictionary>";
}
