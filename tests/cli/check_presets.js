// Reads .fxp and .fxb files with an independent parser (npm's vst2-preset-parser) and checks
// what a host expects of them. Arguments: the parser's node_modules folder, the .fxp file,
// the program name it should carry, the .fxb file.
const fs = require('fs');
const path = require('path');
const { parse } = require(path.join(process.argv[2], 'vst2-preset-parser'));
const assert = require('assert');

function checkRecord(record, what) {
    // A program record: format version 1 (little-endian), then the tag "qel417...".
    assert.strictEqual(record.readInt32LE(0), 1, what + ': record format version');
    assert.strictEqual(record.toString('latin1', 4, 10), 'qel417', what + ': record tag');
    assert.strictEqual(record.readInt32LE(36), 328, what + ': record size');
}

function checkCommon(file, result, magic) {
    assert.strictEqual(result.fxMagic, magic);
    assert.strictEqual(result.version, 1);
    assert.strictEqual(result.idString, 'Qzvk');
    assert.strictEqual(result.fxVersion, 1);
    assert.strictEqual(result.firstChunkByteSize, fs.statSync(file).size - 8, 'byte size field');
}

const [programFile, programName, bankFile] = process.argv.slice(3);
const program = parse(fs.readFileSync(programFile));
checkCommon(programFile, program, 'FPCh');
assert.strictEqual(program.programName, programName);
assert.strictEqual(program.byteSize, 328);
checkRecord(program.patchChunk, 'program');
assert.strictEqual(program.patchChunk.toString('latin1', 44, 44 + programName.length), programName);

const bank = parse(fs.readFileSync(bankFile));
checkCommon(bankFile, bank, 'FBCh');
assert.strictEqual(bank.count, 16);
assert.strictEqual(bank.byteSize, 16 * 328);
for (let i = 0; i < 16; ++i) checkRecord(bank.bankChunk.subarray(328 * i, 328 * (i + 1)), 'bank record ' + i);
console.log('presets read by vst2-preset-parser: ' + programFile + ' ("' + program.programName + '"), ' + bankFile + ' (' + bank.count + ' programs)');
