-- Starts TextPad, or brings it to the front when it runs already.
tell application "TextPad" to activate
