-- result: {"Ann", "Save", false, {"Ann", "Save"}}
-- Works with a dialog's reply the way a script gets it back from display dialog.
set reply to {button returned:"Save", text returned:"Ann", gave up:false}
set {text returned:who, button returned:pressed} to reply
{who, pressed, gave up of reply, {text returned, button returned} of reply}
