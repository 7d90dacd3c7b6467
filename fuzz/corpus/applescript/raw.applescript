{«data utxt0041», «class abcd», pi, return & tab & linefeed, quote, space, missing value, current date > date "1/1/2000"}
