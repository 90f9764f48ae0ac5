#!/usr/bin/python3
"""Encodes Modbus requests with pymodbus' own request classes and framers.

Usage: /usr/bin/python3 pymodbus-encode.py IN OUT
Each line of IN is one request:
  FRAMING TRANSACTION UNIT FUNCTION ADDRESS COUNT WRITE_ADDRESS VALUES
with FRAMING rtu or tcp, numbers in decimal and VALUES comma-separated (or -).
Each line of OUT is the request's bytes in hex, or ERROR and the reason.
"""
import sys

from pymodbus.bit_read_message import ReadCoilsRequest, ReadDiscreteInputsRequest
from pymodbus.bit_write_message import WriteMultipleCoilsRequest, WriteSingleCoilRequest
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.register_read_message import (ReadHoldingRegistersRequest, ReadInputRegistersRequest,
                                            ReadWriteMultipleRegistersRequest)
from pymodbus.register_write_message import WriteMultipleRegistersRequest, WriteSingleRegisterRequest


def request(function, unit, address, count, write_address, values):
    if function == 1:
        return ReadCoilsRequest(address, count, unit=unit)
    if function == 2:
        return ReadDiscreteInputsRequest(address, count, unit=unit)
    if function == 3:
        return ReadHoldingRegistersRequest(address, count, unit=unit)
    if function == 4:
        return ReadInputRegistersRequest(address, count, unit=unit)
    if function == 5:
        return WriteSingleCoilRequest(address, values[0], unit=unit)
    if function == 6:
        return WriteSingleRegisterRequest(address, values[0], unit=unit)
    if function == 15:
        return WriteMultipleCoilsRequest(address, [bool(v) for v in values], unit=unit)
    if function == 16:
        return WriteMultipleRegistersRequest(address, values, unit=unit)
    if function == 23:
        return ReadWriteMultipleRegistersRequest(read_address=address, read_count=count,
                                                 write_address=write_address, write_registers=values, unit=unit)
    raise ValueError(f"no request class for function {function}")


def encode(line):
    framing, transaction, unit, function, address, count, write_address, values = line.split()
    values = [] if values == "-" else [int(v) for v in values.split(",")]
    message = request(int(function), int(unit), int(address), int(count), int(write_address), values)
    if framing == "tcp":
        message.transaction_id = int(transaction)
        return ModbusSocketFramer(None).buildPacket(message)
    return ModbusRtuFramer(None).buildPacket(message)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], encoding="ascii") as requests, open(sys.argv[2], "w", encoding="ascii") as out:
        for line in requests:
            try:
                out.write(encode(line).hex().upper() + "\n")
            except Exception as error:  # one bad line must not hide the others' answers
                out.write(f"ERROR {error}\n")


if __name__ == "__main__":
    main()
