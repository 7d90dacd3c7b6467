#pragma once
// Builders of object specifiers and their parts. Each makes a record-shaped descriptor:
//
//   CreateObjSpecifier      'obj '  {'want': class ('type'), 'from': container,
//                                    'form': key form ('enum'), 'seld': key data}
//   CreateRangeDescriptor   'rang'  {'star': first object, 'stop': last object}
//   CreateCompDescriptor    'cmpd'  {'relo': operator ('enum'), 'obj1', 'obj2'}
//   CreateLogicalDescriptor 'logi'  {'logc': operator ('enum'), 'term': list of terms}
//   CreateOffsetDescriptor  'long'  the offset
//
// A null container stands for the application itself and is stored as 'null' without data.
// With disposeInputs the inputs are disposed of whether the call succeeds or not, so the
// caller never has to know which.

#include "AppleEvents/AEDataModel.h"

OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm,
                         AEDesc* keyData, Boolean disposeInputs, AEDesc* objSpecifier);
OSErr CreateRangeDescriptor(AEDesc* rangeStart, AEDesc* rangeStop, Boolean disposeInputs,
                            AEDesc* theDescriptor);
OSErr CreateCompDescriptor(DescType comparisonOperator, AEDesc* operand1, AEDesc* operand2,
                           Boolean disposeInputs, AEDesc* theDescriptor);
OSErr CreateLogicalDescriptor(AEDescList* theLogicalTerms, DescType theLogicOperator,
                              Boolean disposeInputs, AEDesc* theDescriptor);
OSErr CreateOffsetDescriptor(long theOffset, AEDesc* theDescriptor);
