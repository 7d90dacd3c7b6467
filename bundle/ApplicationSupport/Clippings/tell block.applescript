tell application "TextPad"
	
end tell
