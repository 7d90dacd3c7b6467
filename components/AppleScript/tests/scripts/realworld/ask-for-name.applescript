-- compile-only
-- Asks for a name and greets it: needs a person at the keyboard, so it is only compiled.

set answer to display dialog "What is your name?" default answer "" buttons {"Cancel", "OK"} default button "OK"
set personName to text returned of answer
if personName is "" then set personName to "stranger"
display dialog "Hello, " & personName & "!" buttons {"OK"} default button 1 with icon note
