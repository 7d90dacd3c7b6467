{"12" as integer, 3 as text, {1, 2} as text, 1.5 as integer, "a" as list, 5 as real, "true" as boolean}
