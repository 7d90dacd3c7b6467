-- result: "3|Rex says Woof|Tom says Meow and purrs|a generic animal says nothing|2 accounts, balance 150, overdrawn: true"
-- Script objects: a constructor handler that gives a fresh object with its own state each
-- time, inheritance through parent with continue and my, and objects kept in a list.

on makeCounter()
	script counter
		property count_ : 0
		on increment()
			set count_ to count_ + 1
			return count_
		end increment
	end script
	return counter
end makeCounter

script Animal
	property animalName : "a generic animal"
	property sound_ : "nothing"
	on speak()
		return (my animalName) & " says " & (my sound_)
	end speak
end script

on makeAnimal(theName, theSound)
	script Pet
		property parent : Animal
		property animalName : ""
		property sound_ : ""
	end script
	set animalName of Pet to theName
	set sound_ of Pet to theSound
	return Pet
end makeAnimal

on makeCat(theName)
	script Cat
		property parent : Animal
		property animalName : ""
		property sound_ : "Meow"
		on speak()
			continue speak()
			return result & " and purrs"
		end speak
	end script
	set animalName of Cat to theName
	return Cat
end makeCat

on makeAccount(opening)
	script Account
		property balance : 0
		on deposit(amount)
			set balance to balance + amount
		end deposit
		on withdraw(amount)
			if amount > balance then error "Insufficient funds" number 1001
			set balance to balance - amount
		end withdraw
	end script
	set balance of Account to opening
	return Account
end makeAccount

set a to makeCounter()
set b to makeCounter()
a's increment()
a's increment()
b's increment()
set countA to a's increment()

set dog to makeAnimal("Rex", "Woof")
set cat to makeCat("Tom")

set accounts to {makeAccount(100), makeAccount(20)}
tell item 1 of accounts to deposit(50)
set overdrawn to false
try
	tell item 2 of accounts to withdraw(30)
on error number errorNumber
	set overdrawn to (errorNumber = 1001)
end try

(countA as text) & "|" & dog's speak() & "|" & cat's speak() & "|" & Animal's speak() & "|" & (count of accounts) & " accounts, balance " & (balance of item 1 of accounts) & ", overdrawn: " & overdrawn
