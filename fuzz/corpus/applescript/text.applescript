set t to "Hello, world"
{character 1 of t, word 2 of t, length of t, text 2 thru 4 of t, id of "A", character id 66}
