// Reads one resource out of a Windows module file (PE32 or PE32+), so that
// tests see exactly the bytes that the browser would be served.
'use strict';

const fs = require('node:fs');

function sectionOffset(buffer, sections, rva) {
    for (const s of sections) {
        if (rva >= s.virtualAddress && rva < s.virtualAddress + Math.max(s.virtualSize, s.rawSize)) {
            return s.rawOffset + (rva - s.virtualAddress);
        }
    }
    throw new Error(`RVA 0x${rva.toString(16)} lies in no section`);
}

function entryName(buffer, base, field) {
    if (field & 0x80000000) {
        const at = base + (field & 0x7fffffff);
        const length = buffer.readUInt16LE(at);
        return buffer.toString('utf16le', at + 2, at + 2 + 2 * length);
    }
    return field;
}

function sameName(actual, wanted) {
    if (typeof wanted === 'string' && typeof actual === 'string') return actual.toUpperCase() === wanted.toUpperCase();
    return actual === wanted;
}

// The entries of the resource directory at offset (relative to the base).
function directoryEntries(buffer, base, offset) {
    const at = base + offset;
    const count = buffer.readUInt16LE(at + 12) + buffer.readUInt16LE(at + 14);
    const entries = [];
    for (let i = 0; i < count; i++) {
        const entry = at + 16 + 8 * i;
        const name = buffer.readUInt32LE(entry);
        const target = buffer.readUInt32LE(entry + 4);
        entries.push({
            name: entryName(buffer, base, name),
            isDirectory: (target & 0x80000000) !== 0,
            offset: target & 0x7fffffff,
        });
    }
    return entries;
}

// type and name are numbers or strings ("REGISTRY"); the first language is taken.
function readResource(path, type, name) {
    const buffer = fs.readFileSync(path);
    const pe = buffer.readUInt32LE(0x3c);
    if (buffer.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error(`${path} is no PE file`);
    const sectionCount = buffer.readUInt16LE(pe + 6);
    const optionalSize = buffer.readUInt16LE(pe + 20);
    const optional = pe + 24;
    const magic = buffer.readUInt16LE(optional);
    const directories = optional + (magic === 0x20b ? 112 : 96);
    const resourceRva = buffer.readUInt32LE(directories + 2 * 8);
    if (resourceRva === 0) throw new Error(`${path} has no resources`);

    const sections = [];
    for (let i = 0; i < sectionCount; i++) {
        const s = optional + optionalSize + 40 * i;
        sections.push({
            virtualSize: buffer.readUInt32LE(s + 8),
            virtualAddress: buffer.readUInt32LE(s + 12),
            rawSize: buffer.readUInt32LE(s + 16),
            rawOffset: buffer.readUInt32LE(s + 20),
        });
    }
    const base = sectionOffset(buffer, sections, resourceRva);

    let offset = 0;
    for (const wanted of [type, name]) {
        const entry = directoryEntries(buffer, base, offset).find((e) => sameName(e.name, wanted));
        if (!entry || !entry.isDirectory) throw new Error(`${path}: no resource ${type}/${name}`);
        offset = entry.offset;
    }
    const languages = directoryEntries(buffer, base, offset);
    if (languages.length === 0 || languages[0].isDirectory) throw new Error(`${path}: bad resource ${type}/${name}`);
    const data = base + languages[0].offset;
    const start = sectionOffset(buffer, sections, buffer.readUInt32LE(data));
    return buffer.subarray(start, start + buffer.readUInt32LE(data + 4));
}

module.exports = { readResource };
