"""Modbus RTU slave for the serial channel tests: unit 1, holding register 0 = 0x1234.

Usage: modbus_slave.py DEVICE   (9600 8N1; run with Debian's /usr/bin/python3)
"""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    registers = ModbusSequentialDataBlock(0, [0x1234] + [0] * 15)
    # zero_mode: register 0 is address 0, not address 1.
    slave = ModbusSlaveContext(hr=registers, zero_mode=True)
    context = ModbusServerContext(slaves={1: slave}, single=False)
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=sys.argv[1],
                      baudrate=9600, bytesize=8, parity="N", stopbits=1)


if __name__ == "__main__":
    main()
